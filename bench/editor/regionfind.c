// regionfind: finds the screen region that typing changes, for keylat. Types "x" into the
// focused window through XTest, compares the root window before and after, prints the bounding
// box of the changed pixels as "X Y W H", then types BackSpace to take the "x" back.
// usage: regionfind SETTLE_MS [CLICK_X CLICK_Y]  (a click there first puts the focus and the
// caret into the text)
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <X11/extensions/XTest.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

static XImage *grab(Display *d, int w, int h)
{
    return XGetImage(d, DefaultRootWindow(d), 0, 0, w, h, AllPlanes, ZPixmap);
}

static void key(Display *d, KeySym sym)
{
    KeyCode k = XKeysymToKeycode(d, sym);
    XTestFakeKeyEvent(d, k, True, 0);
    XTestFakeKeyEvent(d, k, False, 0);
    XFlush(d);
}

int main(int argc, char **argv)
{
    int settle = argc > 1 ? atoi(argv[1]) : 500;
    Display *d = XOpenDisplay(NULL);
    if (!d)
        return 2;
    int w = DisplayWidth(d, DefaultScreen(d)), h = DisplayHeight(d, DefaultScreen(d));
    if (argc > 3) {
        XTestFakeMotionEvent(d, DefaultScreen(d), atoi(argv[2]), atoi(argv[3]), 0);
        XTestFakeButtonEvent(d, 1, True, 0);
        XTestFakeButtonEvent(d, 1, False, 0);
        XFlush(d);
        usleep(settle * 1000);
    }
    XImage *before = grab(d, w, h);
    key(d, XK_x);
    usleep(settle * 1000);
    XImage *after = grab(d, w, h);
    int x0 = w, y0 = h, x1 = -1, y1 = -1;
    for (int y = 0; y < h; y++) {
        for (int x = 0; x < w; x++) {
            if (XGetPixel(before, x, y) != XGetPixel(after, x, y)) {
                if (x < x0) x0 = x;
                if (y < y0) y0 = y;
                if (x > x1) x1 = x;
                if (y > y1) y1 = y;
            }
        }
    }
    key(d, XK_BackSpace);
    usleep(settle * 1000);
    if (x1 < 0) {
        printf("none\n");
        return 1;
    }
    printf("%d %d %d %d\n", x0, y0, x1 - x0 + 1, y1 - y0 + 1);
    return 0;
}

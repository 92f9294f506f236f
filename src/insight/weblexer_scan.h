#pragma once

// Character searches over UTF-16 text that look at eight characters at a time (SSE2, which
// every x86-64 processor has; a plain loop elsewhere). Line ends, comments and strings are the
// long runs of source text, and walking them one character at a time was a large part of
// lexing and line splitting.

#include <QtGlobal>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tessellon::webscan {

// Index of the first of `a`, `b`, `c` or `d` in text[from, size), or `size` if none is there.
inline qsizetype findAny(const char16_t *text, qsizetype from, qsizetype size, char16_t a,
                         char16_t b, char16_t c, char16_t d)
{
    qsizetype i = from;
#if defined(__SSE2__)
    const __m128i va = _mm_set1_epi16(short(a));
    const __m128i vb = _mm_set1_epi16(short(b));
    const __m128i vc = _mm_set1_epi16(short(c));
    const __m128i vd = _mm_set1_epi16(short(d));
    for (; i + 8 <= size; i += 8) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(text + i));
        const __m128i hit = _mm_or_si128(
            _mm_or_si128(_mm_cmpeq_epi16(v, va), _mm_cmpeq_epi16(v, vb)),
            _mm_or_si128(_mm_cmpeq_epi16(v, vc), _mm_cmpeq_epi16(v, vd)));
        const unsigned mask = unsigned(_mm_movemask_epi8(hit));
        if (mask)
            return i + (__builtin_ctz(mask) >> 1);
    }
#endif
    for (; i < size; ++i) {
        const char16_t ch = text[i];
        if (ch == a || ch == b || ch == c || ch == d)
            return i;
    }
    return size;
}

inline qsizetype findAny(const char16_t *text, qsizetype from, qsizetype size, char16_t a,
                         char16_t b, char16_t c)
{
    return findAny(text, from, size, a, b, c, c);
}

inline qsizetype findAny(const char16_t *text, qsizetype from, qsizetype size, char16_t a,
                         char16_t b)
{
    return findAny(text, from, size, a, b, b, b);
}

// The first character from `from` that is `a` or `b` (with `equal`), or that is neither (without
// it); `size` if there is none.
inline qsizetype findPair(const char16_t *text, qsizetype from, qsizetype size, char16_t a,
                          char16_t b, bool equal)
{
    qsizetype i = from;
#if defined(__SSE2__)
    const __m128i va = _mm_set1_epi16(short(a));
    const __m128i vb = _mm_set1_epi16(short(b));
    const unsigned flip = equal ? 0u : 0xffffu;
    for (; i + 8 <= size; i += 8) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(text + i));
        const unsigned hit = unsigned(_mm_movemask_epi8(
                                 _mm_or_si128(_mm_cmpeq_epi16(v, va), _mm_cmpeq_epi16(v, vb))))
            ^ flip;
        if (hit)
            return i + (__builtin_ctz(hit) >> 1);
    }
#endif
    while (i < size && (text[i] == a || text[i] == b) != equal)
        ++i;
    return i;
}

// Where the line starting at `from` ends: the first CR or LF (and, with `unicodeSeparator`,
// U+2028) at or after `from`, or `size`.
inline qsizetype lineEnd(const char16_t *text, qsizetype from, qsizetype size,
                         bool unicodeSeparator = false)
{
    if (unicodeSeparator)
        return findAny(text, from, size, u'\n', u'\r', u'\u2028');
    return findPair(text, from, size, u'\n', u'\r', true);
}

// The first character from `from` that is neither a blank nor a tab, or `size`.
inline qsizetype blankEnd(const char16_t *text, qsizetype from, qsizetype size)
{
    return findPair(text, from, size, u' ', u'\t', false);
}

// End of a PHP name from `from`: the first character that is not an ASCII letter, digit,
// "_" or a character from U+007F on; `size` if the name runs to the end.
inline qsizetype phpNameEnd(const char16_t *text, qsizetype from, qsizetype size)
{
    qsizetype i = from;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    const __m128i caseBit = _mm_set1_epi16(0x20);
    const __m128i a = _mm_set1_epi16('a');
    const __m128i letters = _mm_set1_epi16(25);
    const __m128i d0 = _mm_set1_epi16('0');
    const __m128i digits = _mm_set1_epi16(9);
    const __m128i underscore = _mm_set1_epi16('_');
    const __m128i ascii = _mm_set1_epi16(0x7e);
    for (; i + 8 <= size; i += 8) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(text + i));
        // x - lo <= span, unsigned: saturating subtraction of the span leaves 0.
        const __m128i letter = _mm_cmpeq_epi16(
            _mm_subs_epu16(_mm_sub_epi16(_mm_or_si128(v, caseBit), a), letters), zero);
        const __m128i digit =
            _mm_cmpeq_epi16(_mm_subs_epu16(_mm_sub_epi16(v, d0), digits), zero);
        const __m128i low = _mm_cmpeq_epi16(_mm_subs_epu16(v, ascii), zero); // below U+007F
        const __m128i name = _mm_or_si128(_mm_or_si128(letter, digit),
                                          _mm_or_si128(_mm_cmpeq_epi16(v, underscore),
                                                       _mm_andnot_si128(low, _mm_set1_epi16(-1))));
        const unsigned other = ~unsigned(_mm_movemask_epi8(name)) & 0xffffu;
        if (other)
            return i + (__builtin_ctz(other) >> 1);
    }
#endif
    for (; i < size; ++i) {
        const char16_t c = text[i];
        const char16_t lower = c | 0x20;
        if (!((lower >= 'a' && lower <= 'z') || (c >= '0' && c <= '9') || c == '_' || c >= 0x7f))
            return i;
    }
    return size;
}

} // namespace tessellon::webscan

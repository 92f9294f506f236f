function f(a, b) {
  var re = /ab+c/gi, s = "x\
y", t = 'q';
  /* block
     comment */ return a / b; // end
}

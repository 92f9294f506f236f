<?php
/**
 * A shape.
 * @var Foo $x
 */
abstract final class Shape extends Exception implements Drawable, Comparable, Drawable {
    const SIDES = 4, NAME = 'shape';
    /** @var Pen */
    var $pen;
    var $p, $q = 2;
    public static $count = array(1, 2);
    private $bar;
    function &area($a, &$b = array(1, 2), Foo $c = null) {
        $this->bar = new Bar;
        if ($a) { $this->pen = new Pen; }
        $local = new Widget;
        return $a;
    }
    function Shape() {}
    function __construct() {}
    function shape() {}
    function __destruct() {}
    abstract protected function draw();
}
class Shape {}
interface Drawable extends Printable, Visible { function draw(); }
function helper() { global $config, $db; static $n; }
$x = new Foo;
$y = Foo::$bar;
define('NAME', 1);
define($n, 2);
include 'a.php';
include_once('b.php');
require dirname(__FILE__) . '/c.php';
require_once ('d' . '.php');

<!DOCTYPE HTML PUBLIC "-//W3C//DTD HTML 4.01 Transitional//EN">
<html>
<head>
<title><?php echo $title; ?></title>
<style type="text/css">
/* colours come from the
   settings table */
body { color: <?= $fg ?>; background: #fff; }
</style>
<script type="text/javascript">
var user = "<?php echo addslashes($name) ?>", n = 0; /* a
   comment */ if (n > 1) alert('x');
</script>
</head>
<body class="<?php echo $cls ?>" onload='init()'>
<!-- a comment
     over lines <?php echo 1 ?> -->
<a href="page.php?id=<?=$id?>&amp;x=1">link</a>
<?php
/**
 * Sums two numbers.
 * @param int $a first
 * @return int
 */
function sum($a, $b = 0) {
    $s = "multi
line $a string";
    $t = 'single
quoted';
    $h = <<<HTML
<p>{$a} and $b->name</p>
HTML;
    $n = <<<'RAW'
$not $vars
RAW;
    /* block
       comment */ return $a + $b; // done
}
class Foo extends Bar { public static function x() { return self::$y->z; } }
?>
</body>
</html>

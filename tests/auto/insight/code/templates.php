<html>
<body>
<?php if ($user) { ?>
  <p>Hello <?= $user ?></p>
<?php } ?>
<?php } } } ?>
<?php
/**/
function after_stray_braces($a) { return $a; }
/** Nobody takes this one. */
?>
<style type="text/css">
  .note, p.warning { color: red }
  #header .menu { margin: 0 }
</style>
<script>function notPhp() { var x = 1; }</script>
<?php
class Tail { function t() { { $x = new Nested; } } }

<?php
$big = range(1, 1000);
$x = 0;
for ($i = 0; $i < 100000; $i++) {
    $x = $i;
    $x = $x + 1;
}

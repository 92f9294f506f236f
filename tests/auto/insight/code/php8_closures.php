<?php
class Builder
{
    public $rows = [];

    public function build(): object
    {
        $double = fn($x) => $x * 2;
        $pairs = array_map(fn($v) => [$v, strlen($v)], $this->rows);
        $curry = fn($a) => fn($b) => $a + $b; $afterCurry = 1;
        $pick = fn($k) => match ($k) { 1 => $one, default => $other }; $afterMatch = 2;
        $sum = function (int $a) use ($double): int { $inner = $a; return $double($inner); };
        $len = strlen(...);
        $method = $this->build(...);
        $handler = new class(1) extends Base implements Countable {
            public $anonProp;
            public function count(): int { return 0; }
        };
        return $handler;
    }

    public function after() {}
}

$top = function () { $hidden = 1; };
function outer() { g(require "helper.php", function () { return 1; }); $kept = 2; }

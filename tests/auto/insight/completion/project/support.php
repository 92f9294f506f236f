<?php
namespace Shop\Support;

class Money
{
    public function cents(): int { return 0; }
    public function currency(): string { return 'EUR'; }
}

// The same short name as a class in another namespace: never confused with it.
class Line
{
    public $wrongLine;
}

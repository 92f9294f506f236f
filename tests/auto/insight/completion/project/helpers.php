<?php
/**
 * Formats a value.
 * Keeps the unit.
 */
function foo($a) {}

class Formatter
{
    public function foo($a, $b, $c = "x") {}
}

class Printer
{
    public function foo() {}
}

/** @return \App\Models\User */
function current_user() {}

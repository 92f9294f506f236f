<?php
trait Greets
{
    protected string $greeting = 'hi';
    public function hello(): string { return $this->greeting; }
    abstract public function name(): string;
}

trait Waves { public function hello(): string { return 'wave'; } }

class Person
{
    use Greets, Waves {
        Greets::hello insteadof Waves;
        Waves::hello as protected wave;
    }

    public function name(): string { return 'me'; }
}

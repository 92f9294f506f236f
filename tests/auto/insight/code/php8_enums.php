<?php
interface HasLabel { const PREFIX = 'L:'; public function label(): string; }

enum Suit: string implements HasLabel
{
    case Hearts = 'H';
    case Spades = 'S';
    const Wild = self::Spades;

    public function label(): string
    {
        return match ($this) { self::Hearts => 'Red', default => 'Black' };
    }

    public static function fromChar(string $c): self { return self::from($c); }
}

enum Status { case Active; case Inactive; }

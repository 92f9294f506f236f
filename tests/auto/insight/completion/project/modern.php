<?php
declare(strict_types=1);

namespace Shop\Billing;

use Shop\Support\Money as Cash;

trait HasTotals
{
    private int $total = 0;
    public function addTotal(int $n): static { return $this; }
}

enum Status: string
{
    case Open = 'open';
    case Paid = 'paid';
    public function label(): string { return 'x'; }
}

class Invoice
{
    use HasTotals;

    public function __construct(private Cash $amount, public readonly Status $status) {}

    public function amount(): Cash { return $this->amount; }
    public function lines(): ?LineCollection { return null; }
}

class LineCollection
{
    public function first(): Line {}
}

class Line
{
    public string $sku = '';
}

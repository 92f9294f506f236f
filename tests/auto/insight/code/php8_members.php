<?php
abstract class Account
{
    public const int LIMIT = 10;
    final protected const RATE = 2, FEE = [self::LIMIT, self::LIMIT];
    private const LIST = [1, 2];

    public ?int $id = null;
    protected static array|string $cache = [];
    private readonly \DateTimeImmutable $opened;
    public (Countable&ArrayAccess)|null $items = null;
    var $legacy;

    public function __construct(
        private string $owner,
        protected readonly ?Logger $log = new NullLogger(),
        public int ...$codes
    ) {
        $total = 0;
    }

    public function transfer(int|float $amount, array $tags = ['a', 'b'], &...$out): static|null
    {
        return null;
    }

    abstract protected function audit(Countable&Traversable $rows): never;

    public function clone(): void {}
    public function list(): array { return []; }
    public function print(string $s): void {}
    public function default(): self { return $this; }
}

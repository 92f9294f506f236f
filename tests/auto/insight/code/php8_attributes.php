<?php
#[Attribute(Attribute::TARGET_CLASS)]
#[
    Route('/users', methods: ['GET', 'POST']),
    Cache([1, [2, 3]])
]
final class Controller
{
    #[Inject] private Service $service;

    public function login(string $user, #[\SensitiveParameter] string $password): bool
    {
        $ok = true;
        return $ok;
    }

    #[Pure] public function after(): int { return 1; }
}

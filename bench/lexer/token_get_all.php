<?php
// PHP's own tokenizer over every .php file below a folder, in one process: prints the same
// figures as bench_lexer (best of several rounds; files read before timing).
$root = $argv[1] ?? '/usr/share/php';
$rounds = max(1, (int)($argv[2] ?? 50));
$files = [];
$bytes = 0;
$it = new RecursiveIteratorIterator(new RecursiveDirectoryIterator($root,
    FilesystemIterator::SKIP_DOTS));
foreach ($it as $file) {
    if ($file->isFile() && substr($file->getFilename(), -4) === '.php') {
        $code = file_get_contents($file->getPathname());
        $files[] = $code;
        $bytes += strlen($code);
    }
}
$best = null;
$tokens = 0;
for ($r = 0; $r < $rounds; $r++) {
    $start = hrtime(true);
    $tokens = 0;
    foreach ($files as $code) {
        $tokens += count(token_get_all($code));
    }
    $ns = hrtime(true) - $start;
    if ($best === null || $ns < $best) {
        $best = $ns;
    }
}
$seconds = $best / 1e9;
printf("files %d bytes %d tokens %d seconds %.4f MB/s %.1f\n", count($files), $bytes, $tokens,
    $seconds, $bytes / 1e6 / $seconds);

<?php
// Parses every .php/.inc file below the folders given with nikic/PHP-Parser (Debian package
// php-parser) in this one process, keeping every syntax tree, as an indexer would.
// Prints: files, wall-clock and processor milliseconds, peak memory in MB.
require '/usr/share/php/PhpParser/autoload.php';

use PhpParser\ParserFactory;

$parser = (new ParserFactory())->create(ParserFactory::PREFER_PHP7);
$files = [];
foreach (array_slice($argv, 1) as $folder) {
    $it = new RecursiveIteratorIterator(new RecursiveDirectoryIterator($folder,
        FilesystemIterator::SKIP_DOTS));
    foreach ($it as $f) {
        if (preg_match('/\.(php|inc)$/', $f->getFilename())) {
            $files[] = $f->getPathname();
        }
    }
}
$start = microtime(true);
$cpu = getrusage();
$trees = [];
$n = 0;
foreach ($files as $file) {
    try {
        $trees[] = $parser->parse(file_get_contents($file));
    } catch (PhpParser\Error $e) {
        $trees[] = null;
    }
    $n++;
}
$ms = (int) round((microtime(true) - $start) * 1000);
$cpuEnd = getrusage();
function cpuMs(array $r): float
{
    return ($r['ru_utime.tv_sec'] + $r['ru_stime.tv_sec']) * 1000
        + ($r['ru_utime.tv_usec'] + $r['ru_stime.tv_usec']) / 1000;
}
$cpuMs = cpuMs($cpuEnd) - cpuMs($cpu);
$status = file_get_contents('/proc/self/status');
preg_match('/VmHWM:\s+(\d+)/', $status, $m);
printf("files %d ms %d cpu_ms %.0f peak_mb %.1f\n", $n, $ms, $cpuMs, ($m[1] ?? 0) / 1024);

<?php
// Generates the PHP language data from the installed interpreter's reflection:
//   data/php/functions.txt  built-in function names in identifier-table order, with versions
//   data/php/catalogue.xml  functions, classes, interfaces and constants with signatures
// Run by developers after changing the interpreter or its extensions; the output is committed
// and the build embeds it. Usage: php tools/gen_php_data.php [output-folder]
//
// The debugger extension adds functions and constants that are no part of the language, so the
// script re-runs itself without it when it is loaded.

declare(strict_types=1);

const SKIPPED_EXTENSIONS = ['xdebug'];

function restartWithoutDebugger(array $argv): void
{
    $scanned = php_ini_scanned_files();
    $dir = sys_get_temp_dir() . '/gen_php_data_' . getmypid();
    @mkdir($dir, 0700);
    foreach ($scanned ? explode(',', $scanned) : [] as $file) {
        $file = trim($file);
        if ($file === '' || stripos(basename($file), 'xdebug') !== false) {
            continue;
        }
        copy($file, $dir . '/' . basename($file));
    }
    $env = getenv();
    $env['PHP_INI_SCAN_DIR'] = $dir;
    $cmd = array_merge([PHP_BINARY], $argv);
    $proc = proc_open($cmd, [0 => STDIN, 1 => STDOUT, 2 => STDERR], $pipes, null, $env);
    $rc = is_resource($proc) ? proc_close($proc) : 1;
    array_map('unlink', glob($dir . '/*') ?: []);
    @rmdir($dir);
    exit($rc);
}

if (extension_loaded('xdebug')) {
    if (getenv('GEN_PHP_DATA_RESTARTED') !== false) {
        fwrite(STDERR, "cannot unload the debugger extension\n");
        exit(1);
    }
    putenv('GEN_PHP_DATA_RESTARTED=1');
    restartWithoutDebugger($argv);
}

$root = dirname(__DIR__);
$inDir = $root . '/data/php';
$outDir = $argv[1] ?? $inDir;

// ---- inputs: the fixed keyword table and the list of entries newer than PHP 5

function readTableFile(string $path): array
{
    $rows = [];
    foreach (file($path, FILE_IGNORE_NEW_LINES) as $line) {
        if ($line === '' || $line[0] === '#') {
            continue;
        }
        $rows[] = explode("\t", $line);
    }
    return $rows;
}

$keywords = [];
foreach (readTableFile($inDir . '/keywords.txt') as $row) {
    $keywords[strtolower($row[0])] = true;
}
$newer = ['ext' => [], 'function' => [], 'class' => []];
foreach (readTableFile($inDir . '/newer.txt') as $row) {
    [$kind, $name] = $row;
    $newer[$kind][strtolower($name)] = true;
}

function versionsOf(string $kind, string $name, string $ext, array $newer): string
{
    if (isset($newer['ext'][strtolower($ext)]) || isset($newer[$kind][strtolower($name)])) {
        return 'N';
    }
    return '45N';
}

// ---- value formatting

function xmlText(string $s): string
{
    $s = htmlspecialchars($s, ENT_QUOTES | ENT_XML1 | ENT_SUBSTITUTE, 'UTF-8');
    // Attribute values would fold these to spaces.
    return str_replace(["\n", "\r", "\t"], ['&#10;', '&#13;', '&#9;'], $s);
}

// PHP source text of a value.
function phpLiteral($v): string
{
    if ($v === null) {
        return 'null';
    }
    if (is_bool($v)) {
        return $v ? 'true' : 'false';
    }
    if (is_int($v)) {
        return (string)$v;
    }
    if (is_float($v)) {
        if (is_nan($v)) {
            return 'NAN';
        }
        if (is_infinite($v)) {
            return $v > 0 ? 'INF' : '-INF';
        }
        return var_export($v, true);
    }
    if (is_string($v)) {
        if (preg_match('/[\x00-\x1f\x7f]/', $v)) {
            $map = ["\n" => '\n', "\r" => '\r', "\t" => '\t', "\\" => '\\\\', '"' => '\"',
                    '$' => '\$'];
            $out = '';
            foreach (str_split($v) as $c) {
                if (isset($map[$c])) {
                    $out .= $map[$c];
                } elseif (ord($c) < 0x20 || ord($c) === 0x7f) {
                    $out .= sprintf('\x%02x', ord($c));
                } else {
                    $out .= $c;
                }
            }
            return '"' . $out . '"';
        }
        return "'" . str_replace(['\\', "'"], ['\\\\', "\\'"], $v) . "'";
    }
    if (is_array($v)) {
        $parts = [];
        $list = array_is_list($v);
        foreach ($v as $k => $item) {
            $parts[] = ($list ? '' : phpLiteral($k) . ' => ') . phpLiteral($item);
        }
        return '[' . implode(', ', $parts) . ']';
    }
    return '';
}

function typeName($v): string
{
    return match (true) {
        $v === null => 'null',
        is_bool($v) => 'bool',
        is_int($v) => 'int',
        is_float($v) => 'float',
        is_string($v) => 'string',
        is_array($v) => 'array',
        is_resource($v) => 'resource',
        default => 'object',
    };
}

// The default of a parameter as written in the function's declaration (e.g.
// "ENT_QUOTES | ENT_SUBSTITUTE | ENT_HTML401"), which reflection only offers in its text form.
function parameterDefault(ReflectionParameter $p): string
{
    if (!$p->isOptional() || $p->isVariadic()) {
        return '';
    }
    $text = (string)$p;
    $marker = '$' . $p->getName() . ' = ';
    $pos = strpos($text, $marker);
    if ($pos === false) {
        return '';
    }
    $value = substr($text, $pos + strlen($marker));
    return rtrim(preg_replace('/ \]\s*$/', '', $value));
}

function modifiersOf($r): int
{
    $m = 0;
    if ($r->isPublic()) { $m |= 1; }
    if ($r->isProtected()) { $m |= 2; }
    if ($r->isPrivate()) { $m |= 4; }
    if (method_exists($r, 'isStatic') && $r->isStatic()) { $m |= 8; }
    if (method_exists($r, 'isAbstract') && $r->isAbstract()) { $m |= 16; }
    if (method_exists($r, 'isFinal') && $r->isFinal()) { $m |= 32; }
    return $m;
}

function returnTypeOf(ReflectionFunctionAbstract $f): string
{
    $t = $f->getReturnType();
    if ($t === null && method_exists($f, 'getTentativeReturnType')) {
        $t = $f->getTentativeReturnType();
    }
    return $t === null ? '' : (string)$t;
}

function writeFunction(array &$out, ReflectionFunctionAbstract $f, string $tag, string $attrs,
                       string $indent): void
{
    $line = $indent . '<' . $tag . ' name="' . xmlText($f->getName()) . '"' . $attrs;
    $ret = returnTypeOf($f);
    if ($ret !== '') {
        $line .= ' returns="' . xmlText($ret) . '"';
    }
    if ($f->returnsReference()) {
        $line .= ' ref="1"';
    }
    $params = $f->getParameters();
    if (!$params) {
        $out[] = $line . '/>';
        return;
    }
    $out[] = $line . '>';
    foreach ($params as $p) {
        $pl = $indent . '  <param name="' . xmlText($p->getName()) . '"';
        if ($p->hasType()) {
            $pl .= ' type="' . xmlText((string)$p->getType()) . '"';
        }
        if ($p->isOptional()) {
            $pl .= ' optional="1"';
        }
        if ($p->isPassedByReference()) {
            $pl .= ' ref="1"';
        }
        if ($p->isVariadic()) {
            $pl .= ' variadic="1"';
        }
        $def = parameterDefault($p);
        if ($def !== '') {
            $pl .= ' default="' . xmlText($def) . '"';
        }
        $out[] = $pl . '/>';
    }
    $out[] = $indent . '</' . $tag . '>';
}

function writeOrFail(string $path, string $text): void
{
    if (file_put_contents($path, $text) !== strlen($text)) {
        fwrite(STDERR, "cannot write $path\n");
        exit(1);
    }
}

// ---- collect

$extensions = array_values(array_diff(get_loaded_extensions(), SKIPPED_EXTENSIONS));
sort($extensions, SORT_STRING | SORT_FLAG_CASE);

$functions = [];
foreach (get_defined_functions()['internal'] as $name) {
    $rf = new ReflectionFunction($name);
    $ext = (string)$rf->getExtensionName();
    // Namespaced names cannot be plain identifiers; keywords keep their own numbers.
    if (str_contains($name, '\\') || isset($keywords[strtolower($name)])
        || in_array(strtolower($ext), SKIPPED_EXTENSIONS, true)) {
        continue;
    }
    $functions[strtolower($name)] = $rf;
}
ksort($functions, SORT_STRING);

$classes = [];
foreach (array_merge(get_declared_classes(), get_declared_interfaces()) as $name) {
    $rc = new ReflectionClass($name);
    if (!$rc->isInternal() || str_contains($name, '\\')) {
        continue;
    }
    $classes[strtolower($name)] = $rc;
}
ksort($classes, SORT_STRING);

$constants = [];
foreach (get_defined_constants(true) as $ext => $list) {
    if ($ext === 'user' || in_array(strtolower($ext), SKIPPED_EXTENSIONS, true)) {
        continue;
    }
    foreach ($list as $name => $value) {
        if (!str_contains($name, '\\')) {
            $constants[$name] = [$ext, $value];
        }
    }
}
ksort($constants, SORT_STRING);

// ---- write functions.txt

$txt = [];
$txt[] = '# Built-in PHP functions, numbered in this order after the keywords of keywords.txt.';
$txt[] = '# Generated by tools/gen_php_data.php from PHP ' . PHP_VERSION
    . '; do not edit. Columns: name, versions (4 = PHP 4, 5 = PHP 5, N = newer).';
foreach ($functions as $rf) {
    $txt[] = $rf->getName() . "\t"
        . versionsOf('function', $rf->getName(), (string)$rf->getExtensionName(), $newer);
}
writeOrFail($outDir . '/functions.txt', implode("\n", $txt) . "\n");

// ---- write catalogue.xml

$out = [];
$out[] = '<?xml version="1.0" encoding="UTF-8"?>';
$out[] = '<!-- Generated by tools/gen_php_data.php from the reflection of the installed PHP;'
    . ' do not edit. -->';
$out[] = '<catalogue php="' . xmlText(PHP_VERSION) . '">';
$out[] = '  <extensions>' . xmlText(implode(',', $extensions)) . '</extensions>';
foreach ($constants as $name => [$ext, $value]) {
    $out[] = '  <constant name="' . xmlText($name) . '" ext="' . xmlText($ext) . '" type="'
        . typeName($value) . '" value="' . xmlText(is_resource($value) ? '' : phpLiteral($value))
        . '"/>';
}
foreach ($functions as $rf) {
    $ext = (string)$rf->getExtensionName();
    $attrs = ' ext="' . xmlText($ext) . '" versions="' . versionsOf('function', $rf->getName(),
        $ext, $newer) . '"';
    writeFunction($out, $rf, 'function', $attrs, '  ');
}
// PHP 4 knew only these few built-in classes; every other one came with PHP 5 or later.
$php4Classes = ['stdclass' => true, 'directory' => true, '__php_incomplete_class' => true];
foreach ($classes as $lower => $rc) {
    $ext = (string)$rc->getExtensionName();
    $versions = versionsOf('class', $rc->getName(), $ext, $newer);
    if ($versions !== 'N' && !isset($php4Classes[$lower])) {
        $versions = '5N';
    }
    $line = '  <class name="' . xmlText($rc->getName()) . '" ext="' . xmlText($ext) . '"'
        . ' kind="' . ($rc->isInterface() ? 'interface' : 'class') . '"'
        . ' versions="' . $versions . '"';
    $mods = 0;
    if (!$rc->isInterface() && $rc->isAbstract()) {
        $mods |= 16;
    }
    if ($rc->isFinal()) {
        $mods |= 32;
    }
    if ($mods) {
        $line .= ' modifiers="' . $mods . '"';
    }
    $parent = $rc->getParentClass();
    if ($parent) {
        $line .= ' parent="' . xmlText($parent->getName()) . '"';
    }
    $ifaces = $rc->getInterfaceNames();
    sort($ifaces, SORT_STRING);
    if ($ifaces) {
        $line .= ' interfaces="' . xmlText(implode(',', $ifaces)) . '"';
    }
    $out[] = $line . '>';
    // Own members only: the code model walks the parent chain itself.
    foreach ($rc->getReflectionConstants() as $c) {
        if ($c->getDeclaringClass()->getName() !== $rc->getName()) {
            continue;
        }
        $value = $c->getValue();
        $out[] = '    <constant name="' . xmlText($c->getName()) . '" modifiers="'
            . modifiersOf($c) . '" type="' . typeName($value) . '" value="'
            . xmlText(is_object($value) ? '' : phpLiteral($value)) . '"/>';
    }
    foreach ($rc->getProperties() as $p) {
        if ($p->getDeclaringClass()->getName() !== $rc->getName()) {
            continue;
        }
        $line = '    <property name="' . xmlText($p->getName()) . '" modifiers="'
            . modifiersOf($p) . '"';
        if ($p->hasType()) {
            $line .= ' type="' . xmlText((string)$p->getType()) . '"';
        }
        if ($p->hasDefaultValue() && $p->getDefaultValue() !== null) {
            $line .= ' default="' . xmlText(phpLiteral($p->getDefaultValue())) . '"';
        }
        $out[] = $line . '/>';
    }
    foreach ($rc->getMethods() as $m) {
        if ($m->getDeclaringClass()->getName() !== $rc->getName()) {
            continue;
        }
        writeFunction($out, $m, 'method', ' modifiers="' . modifiersOf($m) . '"', '    ');
    }
    $out[] = '  </class>';
}
$out[] = '</catalogue>';
writeOrFail($outDir . '/catalogue.xml', implode("\n", $out) . "\n");

fprintf(STDERR, "PHP %s: %d functions, %d classes, %d constants, %d extensions\n", PHP_VERSION,
    count($functions), count($classes), count($constants), count($extensions));

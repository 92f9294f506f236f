<?php
// Lists the classes, interfaces, functions and methods of PHP files, with their parameters,
// using PHP's own tokenizer. The code model tests compare their parser's findings with this.
// Usage: php oracle_decls.php FILE...
// Output, one line per declaration, tab separated:
//   kind  owner  name  line  parameters
// kind: class, interface or function; owner: the class or interface of a method, else "-";
// parameters (functions only): name:ref:optional joined by ",", "-" when none.

function significant(array $tokens): array
{
    $out = [];
    foreach ($tokens as $t) {
        if (is_array($t) && in_array($t[0], [T_WHITESPACE, T_COMMENT, T_DOC_COMMENT], true)) {
            continue;
        }
        $out[] = $t;
    }
    return $out;
}

function text($t): string
{
    return is_array($t) ? $t[1] : $t;
}

function isLabel($t): bool
{
    return is_array($t) && preg_match('/^[A-Za-z_\x80-\xff][A-Za-z0-9_\x80-\xff]*$/', $t[1]);
}

function scanFile(string $path): void
{
    $tokens = significant(token_get_all(file_get_contents($path)));
    $n = count($tokens);
    $depth = 0;
    $scopes = []; // [depth at "{", owner name] of classes and interfaces
    $line = 1;
    for ($i = 0; $i < $n; $i++) {
        $t = $tokens[$i];
        if (is_array($t)) {
            $line = $t[2];
        }
        $s = text($t);
        if ($s === '{' || (is_array($t) && in_array($t[0], [T_CURLY_OPEN, T_DOLLAR_OPEN_CURLY_BRACES], true))) {
            $depth++;
            continue;
        }
        if ($s === '}') {
            $depth--;
            while ($scopes && end($scopes)[0] > $depth) {
                array_pop($scopes);
            }
            continue;
        }
        if (!is_array($t)) {
            continue;
        }
        if ($t[0] === T_CLASS || $t[0] === T_INTERFACE) {
            $prev = $i > 0 ? $tokens[$i - 1] : null;
            if ($prev && is_array($prev) && in_array($prev[0], [T_DOUBLE_COLON, T_NEW], true)) {
                continue; // Foo::class, anonymous class
            }
            $name = $tokens[$i + 1] ?? null;
            if (!isLabel($name)) {
                continue;
            }
            $kind = $t[0] === T_CLASS ? 'class' : 'interface';
            echo "$kind\t-\t{$name[1]}\t{$name[2]}\t-\n";
            // The body is the next "{", one level deeper.
            $scopes[] = [$depth + 1, $name[1]];
            continue;
        }
        if ($t[0] === T_FUNCTION) {
            $j = $i + 1;
            if (text($tokens[$j] ?? '') === '&') {
                $j++;
            }
            $name = $tokens[$j] ?? null;
            if (!isLabel($name) || text($tokens[$j + 1] ?? '') !== '(') {
                continue; // a closure
            }
            $owner = '-';
            if ($scopes && end($scopes)[0] === $depth) {
                $owner = end($scopes)[1];
            }
            $params = [];
            $k = $j + 2;
            $pdepth = 0;
            $cur = null;
            for (; $k < $n; $k++) {
                $p = $tokens[$k];
                $ps = text($p);
                if ($pdepth === 0 && $ps === ')') {
                    break;
                }
                if ($ps === '(' || $ps === '[') {
                    $pdepth++;
                } elseif ($ps === ')' || $ps === ']') {
                    $pdepth--;
                }
                if ($pdepth > 0) {
                    continue;
                }
                if ($cur === null) {
                    $cur = ['name' => '', 'ref' => 0, 'opt' => 0];
                }
                if ($ps === '&' || (is_array($p) && defined('T_AMPERSAND_NOT_FOLLOWED_BY_VAR_OR_VARARG')
                        && in_array($p[0], [T_AMPERSAND_NOT_FOLLOWED_BY_VAR_OR_VARARG,
                            T_AMPERSAND_FOLLOWED_BY_VAR_OR_VARARG], true))) {
                    if ($cur['name'] === '') {
                        $cur['ref'] = 1;
                    }
                } elseif (is_array($p) && $p[0] === T_VARIABLE && $cur['name'] === '') {
                    $cur['name'] = substr($p[1], 1);
                } elseif ($ps === '=' && $cur['name'] !== '') {
                    $cur['opt'] = 1;
                } elseif ($ps === ',') {
                    $params[] = $cur;
                    $cur = null;
                }
            }
            if ($cur !== null && $cur['name'] !== '') {
                $params[] = $cur;
            }
            $list = [];
            foreach ($params as $p) {
                $list[] = "{$p['name']}:{$p['ref']}:{$p['opt']}";
            }
            $plist = $list ? implode(',', $list) : '-';
            echo "function\t$owner\t{$name[1]}\t{$name[2]}\t$plist\n";
        }
    }
}

foreach (array_slice($argv, 1) as $file) {
    echo "file\t$file\n";
    scanFile($file);
}

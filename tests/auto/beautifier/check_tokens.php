<?php
// Compares original and formatted PHP files with PHP's own tokenizer.
// Usage: php check_tokens.php LIST [lower] [nocomments]
//   LIST: lines "ORIGINAL<TAB>FORMATTED"
// Prints one line per difference: "MISMATCH <original>: <detail>", or "LINT <original>: <msg>"
// when the original parses but the formatted file does not. Prints "CHECKED <n>" at the end.
$list = file($argv[1], FILE_IGNORE_NEW_LINES | FILE_SKIP_EMPTY_LINES);
$lower = in_array('lower', $argv, true);
$noComments = in_array('nocomments', $argv, true);

$lowerable = [T_ABSTRACT, T_ARRAY, T_AS, T_BREAK, T_CASE, T_CATCH, T_CLASS, T_CLONE, T_CONST,
    T_CONTINUE, T_DECLARE, T_DEFAULT, T_DO, T_ECHO, T_ELSE, T_ELSEIF, T_EMPTY, T_ENDDECLARE,
    T_ENDFOR, T_ENDFOREACH, T_ENDIF, T_ENDSWITCH, T_ENDWHILE, T_EVAL, T_EXIT, T_EXTENDS,
    T_FINAL, T_FOR, T_FOREACH, T_FUNCTION, T_GLOBAL, T_IF, T_IMPLEMENTS, T_INCLUDE,
    T_INCLUDE_ONCE, T_INSTANCEOF, T_INTERFACE, T_ISSET, T_LIST, T_NEW, T_LOGICAL_AND,
    T_LOGICAL_OR, T_LOGICAL_XOR, T_PRINT, T_PRIVATE, T_PROTECTED, T_PUBLIC, T_REQUIRE,
    T_REQUIRE_ONCE, T_RETURN, T_STATIC, T_SWITCH, T_THROW, T_TRY, T_UNSET, T_USE, T_VAR,
    T_WHILE, T_CLASS_C, T_FILE, T_FUNC_C, T_LINE, T_METHOD_C, T_DIR, T_NS_C, T_TRAIT_C,
    T_NAMESPACE, T_TRAIT, T_ENUM, T_MATCH, T_FN, T_READONLY, T_YIELD, T_YIELD_FROM,
    T_INSTEADOF, T_FINALLY, T_GOTO, T_HALT_COMPILER, T_GLOBAL, T_INCLUDE, T_LOGICAL_AND];

function stream($code, $lower, $noComments, $lowerable) {
    $out = [];
    foreach (token_get_all($code) as $t) {
        if (is_string($t)) { $out[] = $t; continue; }
        [$id, $text] = $t;
        if ($id === T_WHITESPACE) continue;
        if ($id === T_COMMENT || $id === T_DOC_COMMENT) {
            if ($noComments && strncmp($text, '#[', 2) !== 0) continue;
            $out[] = token_name($id) . ':' . preg_replace('/[\s*]+/', '', $text);
            continue;
        }
        if (in_array($id, [T_OPEN_TAG, T_CLOSE_TAG, T_START_HEREDOC], true)) {
            $text = trim($text);
        }
        if (in_array($id, [T_INT_CAST, T_BOOL_CAST, T_DOUBLE_CAST, T_STRING_CAST, T_ARRAY_CAST,
                T_OBJECT_CAST, T_UNSET_CAST], true)) {
            $text = preg_replace('/\s+/', '', $text);
        }
        // "true", "false", "null" are names to the tokenizer but keywords to the formatter.
        if ($lower && (in_array($id, $lowerable, true) || ($id === T_STRING &&
                in_array(strtolower($text), ['true', 'false', 'null'], true)))) {
            $text = strtolower($text);
        }
        $out[] = token_name($id) . ':' . $text;
    }
    return $out;
}

function parses($code) {
    try { token_get_all($code, TOKEN_PARSE); return null; }
    catch (ParseError $e) { return $e->getMessage() . ' line ' . $e->getLine(); }
}

$n = 0;
foreach ($list as $line) {
    [$orig, $formatted] = explode("\t", $line);
    $a = file_get_contents($orig);
    $b = file_get_contents($formatted);
    $n++;
    $sa = stream($a, $lower, $noComments, $lowerable);
    $sb = stream($b, $lower, $noComments, $lowerable);
    if ($sa !== $sb) {
        $count = min(count($sa), count($sb));
        for ($i = 0; $i < $count && $sa[$i] === $sb[$i]; $i++);
        echo "MISMATCH $orig: token $i: ", json_encode($sa[$i] ?? '<end>'), ' became ',
            json_encode($sb[$i] ?? '<end>'), "\n";
        continue;
    }
    if (parses($a) === null && ($err = parses($b)) !== null) {
        echo "LINT $orig: $err\n";
    }
}
echo "CHECKED $n\n";

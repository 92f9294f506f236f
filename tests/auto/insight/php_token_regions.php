<?php
// Prints where PHP's own tokenizer puts variables, strings, comments and doc comments, so the
// web lexer's tests can compare against it. Usage: php -n -d extension=tokenizer
// php_token_regions.php FILE...
// Output per file: "FILE <path>", then one line per region: "<kind> <start> <end>" with byte
// offsets into the file (end exclusive) and kind V (variable outside strings), S (string,
// quoted or heredoc/nowdoc, from its first to its last character), C (comment) or D (doc
// comment).

foreach (array_slice($argv, 1) as $path) {
    $code = file_get_contents($path);
    if ($code === false) {
        fwrite(STDERR, "cannot read $path\n");
        exit(1);
    }
    echo "FILE $path\n";
    $offset = 0;
    $open = null;     // start offset of an interpolated string or heredoc being read
    $closer = null;   // the token that ends it
    $skipUntil = -1;  // end of a "#[" line comment: tokens before it are comment text
    foreach (token_get_all($code) as $token) {
        if (is_array($token)) {
            [$id, $text] = $token;
        } else {
            $id = null;
            $text = $token;
        }
        $start = $offset;
        $offset += strlen($text);
        if ($start < $skipUntil) {
            continue;
        }
        if (defined('T_ATTRIBUTE') && $id === T_ATTRIBUTE) {
            $skipUntil = $start + strcspn($code, "\r\n", $start);
            echo "C $start $skipUntil\n";
            continue;
        }
        if ($open !== null) {
            if (($id === null && $text === $closer) || ($id !== null && $id === $closer)) {
                echo "S $open $offset\n";
                $open = null;
            }
            continue;
        }
        if ($id === T_VARIABLE) {
            echo "V $start $offset\n";
        } elseif ($id === T_CONSTANT_ENCAPSED_STRING) {
            echo "S $start $offset\n";
        } elseif ($id === T_COMMENT) {
            echo "C $start ", $start + strlen(rtrim($text, "\r\n")), "\n";
        } elseif ($id === T_DOC_COMMENT) {
            echo "D $start $offset\n";
        } elseif ($id === null && ($text === '"' || $text === '`')) {
            $open = $start;
            $closer = $text;
        } elseif ($id === T_START_HEREDOC) {
            $open = $start;
            $closer = T_END_HEREDOC;
        }
    }
}

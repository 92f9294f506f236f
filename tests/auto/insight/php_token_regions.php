<?php
// Prints where PHP's own tokenizer puts variables, strings, comments and doc comments, so the
// web lexer's tests can compare against it. Usage: php -n -d extension=tokenizer
// php_token_regions.php [--level8] FILE...
// Output per file: "FILE <path>", then one line per region: "<kind> <start> <end>" with byte
// offsets into the file (end exclusive) and kind V (variable outside strings), S (string,
// quoted or heredoc/nowdoc, from its first to its last character), C (comment) or D (doc
// comment).
// Without --level8 an attribute "#[" is reported as a comment to the line end (what a PHP 5
// lexer sees). With --level8 attributes are code, and there are three more kinds: O and X (the
// first two characters of an open and of a close tag) and I (an interpolation inside a string
// or heredoc: a run of tokens between two pieces of literal text).

$level8 = ($argv[1] ?? '') === '--level8';
foreach (array_slice($argv, $level8 ? 2 : 1) as $path) {
    $code = file_get_contents($path);
    if ($code === false) {
        fwrite(STDERR, "cannot read $path\n");
        exit(1);
    }
    echo "FILE $path\n";
    $offset = 0;
    $open = null;     // start offset of an interpolated string or heredoc being read
    $closer = null;   // the token that ends it
    $run = null;      // [start, end] of the interpolation being read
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
        if (!$level8 && defined('T_ATTRIBUTE') && $id === T_ATTRIBUTE) {
            $skipUntil = $start + strcspn($code, "\r\n", $start);
            echo "C $start $skipUntil\n";
            continue;
        }
        if ($open !== null) {
            $closes = ($id === null && $text === $closer) || ($id !== null && $id === $closer);
            if ($level8) {
                if ($closes || $id === T_ENCAPSED_AND_WHITESPACE) {
                    if ($run !== null) {
                        echo "I $run[0] $run[1]\n";
                        $run = null;
                    }
                } elseif ($run === null) {
                    $run = [$start, $offset];
                } else {
                    $run[1] = $offset;
                }
            }
            if ($closes) {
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
        } elseif ($level8 && ($id === T_OPEN_TAG || $id === T_OPEN_TAG_WITH_ECHO)) {
            echo "O $start ", $start + 2, "\n";
        } elseif ($level8 && $id === T_CLOSE_TAG) {
            echo "X $start ", $start + 2, "\n";
        }
    }
}

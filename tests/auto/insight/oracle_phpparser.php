<?php
// Lists the declarations of PHP files as nikic/PHP-Parser (Debian package php-parser) sees
// them, for the code model's oracle test. All files in this one process.
// Usage: php oracle_phpparser.php FILE...   (or the file names on standard input, one a line)
// Output: "file\tPATH", then one line per declaration, tab separated:
//   type   kind QNAME NAME-LINE END-LINE           (class, interface, trait, enum)
//   method OWNER NAME VISIBILITY NAME-LINE END-LINE (END-LINE "-" without a body)
//   function QNAME NAME-LINE END-LINE
//   constant OWNER NAME VISIBILITY                 (class, interface, enum constants, cases)
//   property OWNER NAME VISIBILITY                 (promoted constructor parameters too)
// A file PHP-Parser cannot parse gives "error\tMESSAGE" after its file line.
require '/usr/share/php/PhpParser/autoload.php';

use PhpParser\Node;
use PhpParser\Node\Stmt;
use PhpParser\ParserFactory;

function visibility(int $flags, bool $defaultPublic = true): string
{
    $v = $flags & Stmt\Class_::MODIFIER_PRIVATE ? 'private'
        : ($flags & Stmt\Class_::MODIFIER_PROTECTED ? 'protected' : 'public');
    if ($flags & Stmt\Class_::MODIFIER_STATIC) {
        $v .= ',static';
    }
    return $v;
}

function walk(array $nodes, string $ns, ?string $owner): void
{
    // An explicit stack: deep nesting must not exhaust PHP's own stack either.
    $stack = [[$nodes, $ns, $owner]];
    while ($stack) {
        [$list, $ns, $owner] = array_pop($stack);
        foreach ($list as $node) {
            if (!$node instanceof Node) {
                continue;
            }
            if ($node instanceof Stmt\Namespace_) {
                $name = $node->name ? $node->name->toString() : '';
                $stack[] = [$node->stmts, $name, null];
                continue;
            }
            if ($node instanceof Stmt\ClassLike) {
                if ($node->name === null) {
                    continue; // anonymous class
                }
                $kind = $node instanceof Stmt\Interface_ ? 'interface'
                    : ($node instanceof Stmt\Trait_ ? 'trait'
                    : ($node instanceof Stmt\Enum_ ? 'enum' : 'class'));
                $q = ($ns === '' ? '' : "$ns\\") . $node->name->toString();
                echo "type\t$kind\t$q\t{$node->name->getStartLine()}\t{$node->getEndLine()}\n";
                foreach ($node->stmts as $m) {
                    if ($m instanceof Stmt\ClassMethod) {
                        $end = $m->stmts === null ? '-' : $m->getEndLine();
                        $vis = visibility($m->flags);
                        echo "method\t$q\t{$m->name}\t$vis\t{$m->name->getStartLine()}\t$end\n";
                        if (strtolower($m->name->toString()) === '__construct') {
                            foreach ($m->params as $p) {
                                if ($p->flags) {
                                    $vis = visibility($p->flags);
                                    echo "property\t$q\t{$p->var->name}\t$vis\n";
                                }
                            }
                        }
                        if ($m->stmts) {
                            $stack[] = [$m->stmts, $ns, null];
                        }
                    } elseif ($m instanceof Stmt\ClassConst) {
                        foreach ($m->consts as $c) {
                            echo "constant\t$q\t{$c->name}\t" . visibility($m->flags) . "\n";
                        }
                    } elseif ($m instanceof Stmt\EnumCase) {
                        echo "constant\t$q\t{$m->name}\tpublic\n";
                    } elseif ($m instanceof Stmt\Property) {
                        foreach ($m->props as $p) {
                            echo "property\t$q\t{$p->name}\t" . visibility($m->flags) . "\n";
                        }
                    }
                }
                continue;
            }
            if ($node instanceof Stmt\Function_) {
                $q = ($ns === '' ? '' : "$ns\\") . $node->name->toString();
                echo "function\t$q\t{$node->name->getStartLine()}\t{$node->getEndLine()}\n";
                $stack[] = [$node->stmts, $ns, null];
                continue;
            }
            // Declarations nested in blocks (if, try, loops) count too; closures and
            // expressions do not declare anything we compare.
            foreach (['stmts', 'else', 'elseifs', 'catches', 'finally', 'cases'] as $sub) {
                if (!property_exists($node, $sub) || $node->$sub === null) {
                    continue;
                }
                $child = $node->$sub;
                $stack[] = [is_array($child) ? $child : [$child], $ns, $owner];
            }
        }
    }
}

$parser = (new ParserFactory())->create(ParserFactory::ONLY_PHP7);
$files = array_slice($argv, 1);
if (!$files) {
    $files = array_filter(array_map('trim', file('php://stdin')), 'strlen');
}
foreach ($files as $file) {
    echo "file\t$file\n";
    try {
        walk($parser->parse(file_get_contents($file)) ?? [], '', null);
    } catch (PhpParser\Error $e) {
        echo "error\t" . str_replace(["\t", "\n"], ' ', $e->getMessage()) . "\n";
    }
}

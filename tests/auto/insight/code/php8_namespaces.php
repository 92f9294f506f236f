<?php
namespace App\Models;

use Foo\Bar as Baz, Other\Thing;
use function Foo\helper;
use const Foo\LIMIT;
use Grp\{A, B as C, function f, const K};

class User extends Baz {}
function make(): Thing { return namespace\build(); }
const VERSION = '1.0';

namespace App\Http;

class Exception extends \Exception {}

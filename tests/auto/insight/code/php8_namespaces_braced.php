<?php
namespace Lib\One {
    use Shared\Tool;
    class Alpha { public function run(): Tool {} }
}

namespace {
    function globalHelper() {}
    class Beta {}
}

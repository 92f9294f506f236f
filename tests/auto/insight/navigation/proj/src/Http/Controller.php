<?php
namespace App\Http;

use App\Model\Page;
use App\Model\Status;
use function App\Util\helper;
use const App\Util\LIMIT;

class Controller
{
    private Page $page;

    public function show(Page $p)
    {
        $p->save();
        $this->page->touch();
        $q = new Page();
        $q->title();
        helper();
        plain_func(LIMIT);
        $n = Page::TABLE;
        $s = Status::Draft;
        $this->render($n);
        include 'inc/db.php';
        $p->unknownThing();
        $r->store();
    }

    private function render($value)
    {
        /** @var Page $doc */
        $doc = load();
        $doc->title();
        return $value;
    }
}

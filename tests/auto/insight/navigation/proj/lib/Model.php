<?php
namespace App\Model;

trait Timestamps
{
    public function touch() {}
}

interface Storable
{
    public function store();
}

abstract class Base implements Storable
{
    protected $id;
    const TABLE = 'base';

    public function save() {}
    public function store() {}
}

class Page extends Base
{
    use Timestamps;

    public $title;

    public function title(): string { return $this->title; }
}

enum Status: string
{
    case Draft = 'd';
}

<?php
class Flags
{
    /** @var bool	enabled */
    public $on;
}

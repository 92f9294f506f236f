<?php
namespace App\Util;

function helper() {}

const LIMIT = 5;

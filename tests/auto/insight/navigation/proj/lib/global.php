<?php
function plain_func($a) {}

class Page {}

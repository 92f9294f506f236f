<?php
$db = null;

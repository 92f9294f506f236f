<?php
namespace App\Models;

abstract class Model
{
    public $exists;
    protected $table;
    private $secret;

    /** @return static */
    public function fresh() { return $this; }
    public function save() {}
    public static function query() {}
    const CREATED_AT = 'created_at';
}

final class Token extends Model
{
}

class User extends Model implements Authenticatable
{
    public $email;
    /** @var Profile */
    public $profile;

    /**
     * The user's profile.
     * @return Profile
     */
    public function getProfile() { return $this->profile; }
}

interface Authenticatable
{
    public function getAuthIdentifier();
}

class Profile
{
    public $avatar;
    public function url() {}
}

// Two classes that extend each other: walks over them must end.
class Loop1 extends Loop2 { public $one; }
class Loop2 extends Loop1 { public $two; }

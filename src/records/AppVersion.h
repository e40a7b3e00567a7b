#pragma once

namespace qor
{
    /** The program's version: the application's version text and the number
        an update check compares the server's "version" with. */
    constexpr int applicationVersion = 46;
}

// What the three programs share: start-up and host discovery, the console
// frame, text and number formatting, key encodings and host database access.
#pragma once

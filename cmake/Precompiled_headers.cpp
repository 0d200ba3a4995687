// Compiles nothing of its own: the target that holds the precompiled headers.

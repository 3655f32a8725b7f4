// Anchors the compiled-in artwork library.

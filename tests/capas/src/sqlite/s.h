// A layer in the middle.

// A layer at the bottom.

// Placeholder source for a layer that has no portable files yet.

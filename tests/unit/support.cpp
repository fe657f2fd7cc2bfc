// Shared by every unit test binary.

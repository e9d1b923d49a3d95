// The executable that precompiles the tests' common header (cmake/Components.cmake);
// it holds no tests.

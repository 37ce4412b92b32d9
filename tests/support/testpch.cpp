// Compiles the tests' precompiled header (testpch.h), which every test reuses.

# libquadmath prints binary128 values exactly: the oracle for halfway cases of text to Extended.
target_link_libraries(test_platform PRIVATE quadmath)

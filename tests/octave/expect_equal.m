% expect_equal(got, want, what): same size and the same values (NaN equal to NaN).
function expect_equal(got, want, what)
  if (! isequaln(size(got), size(want)) || ! isequaln(got, want))
    error("%s: got %s, want %s", what, mat2str(got, 17), mat2str(want, 17));
  end
end

% expect_error(call, message): call() must raise exactly message (Octave prefixes the plug-in name).
function expect_error(call, message)
  try
    call();
  catch err
    if (! strcmp(err.message, message))
      error("expected error '%s', got '%s'", message, err.message);
    end
    return;
  end
  error("expected error '%s', got none", message);
end

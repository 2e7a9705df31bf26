// libmat of the stand-in host. A 32-bit MATLAB plug-in records libmat, as MATLAB's own build of
// that era does, so the file must exist for it to load; the plug-ins read and write no MAT-files,
// so it provides nothing.

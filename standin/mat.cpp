// libmat of the stand-in host. A MATLAB plug-in is linked against libmat, so the file must exist
// for the plug-ins to load; they read and write no MAT-files, so it provides nothing.

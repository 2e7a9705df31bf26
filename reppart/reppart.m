% REPPART  k-medoids clustering of the rows of a matrix.
%
%   ids = reppart(data, k, seed)
%
%   Partitions the rows of data into k clusters around medoids, the rows whose
%   summed distance to the other rows of their cluster is smallest, on the matrix
%   of Euclidean distances between the rows; three passes from random partitions
%   drawn from seed, the best kept. The same data, k and seed always give the same
%   result.
%
%   Inputs
%     data   double matrix, one row per item (complex values are read by their real
%            parts; sparse matrices are not accepted)
%     k      number of clusters: the first element of a 1 x 1 numeric or logical
%            value, truncated toward zero
%     seed   seed of the random generator: the first element of a non-empty numeric
%            or logical value, truncated toward zero; read only when k is above 1
%
%   Output
%     ids    size(data, 1) x 1: for every row the row number of the medoid of its
%            cluster, so clusters are named by their medoid rows and a medoid row
%            holds its own number. With k of 1 or less ids is all 1.
%
%   Errors (raised as "reppart: <text>")
%     Three inputs are required. (data, k, seed)
%     One output is returned. (ids)
%     First input must a double array.
%     Second input must be a scalar.
%     Third input must be a scalar.
%     Error in cluster:distancematrix   fewer than 2 rows, or no memory for the
%                                       matrix of distances between the rows
%                                       (see Memory)
%     Error in cluster:kmedoids         k is greater than the number of rows (or
%                                       the clustering ran out of memory)
%     Out of memory.                    a working copy of data could not be allocated
%     Input too large: more than 2147483647 rows or columns.
%
%   Memory
%     The distances between the rows take 4 n (n - 1) + 8 n bytes for n rows
%     (16 GiB: 65535 rows). When that alone is more than the process can use (the
%     least of the physical memory, the memory limit of its cgroup or container,
%     and ulimit -v and -d), reppart allocates nothing and raises "Error in
%     cluster:distancematrix" instead of being ended by the system; Octave and
%     your variables stay. Work that fits is never refused.
%
%   Example
%     data = [randn(30, 2); randn(30, 2) + 4];
%     ids = reppart(data, 2, 7);
%     medoids = data(unique(ids), :);
%
%   See also AVGPART, FRONTRANK.

% AVGPART  k-means clustering of the rows of a matrix.
%
%   [ids, centroids] = avgpart(data, k, seed)
%
%   Partitions the rows of data into k clusters by the k-means method: Euclidean
%   distance, arithmetic-mean centroids, three passes from random partitions drawn
%   from seed, the best pass kept. The same data, k and seed always give the same
%   result.
%
%   Inputs
%     data   double matrix, one row per item, one column per dimension (complex
%            values are read by their real parts; sparse matrices are not accepted)
%     k      number of clusters: the first element of a 1 x 1 numeric or logical
%            value, truncated toward zero (2.9 means 2)
%     seed   seed of the random generator: the first element of a non-empty numeric
%            or logical value, truncated toward zero; read only when k is above 1
%
%   Outputs
%     ids        size(data, 1) x 1, the cluster number of every row, 1 to k; every
%                number occurs
%     centroids  k x size(data, 2), row c the column means of the rows in cluster c
%
%   With k of 1 or less no clustering is done: ids is all 1 and centroids is a
%   1 x size(data, 2) row of zeros.
%
%   Errors (raised as "avgpart: <text>")
%     Three Inputs are required (data, k, seed).
%     Two Outputs are returned (ids, centroids).
%     First input must a double array.
%     Second input must be a scalar.
%     Third input must be a scalar.
%     error in cluster          k is greater than the number of rows (or the
%                               clustering ran out of memory)
%     Out of memory.            a working copy of data could not be allocated
%     Input too large: more than 2147483647 rows or columns.
%
%   Example
%     data = [randn(50, 2); randn(50, 2) + 5];
%     [ids, centroids] = avgpart(data, 2, 7);
%
%   See also REPPART, FRONTRANK.

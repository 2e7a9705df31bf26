% FRONTRANK  Sorting of candidates into successive non-dominated (Pareto) fronts.
%
%   [fronts, frontsizes] = frontrank(labels, objectives)
%
%   Candidate c is column c of objectives; smaller values are better. Candidate i
%   dominates k when it is no worse in every objective and better in at least one.
%   Front 0 holds the candidates that nobody dominates, front 1 those whose
%   dominators all lie in front 0, and so on. A candidate with a NaN objective
%   neither dominates nor is dominated; equal candidates share a front.
%
%   Inputs
%     labels      1 x n double array; only its number of columns n matters
%     objectives  m x n double matrix (m may be 0); sparse matrices are not accepted
%
%   Outputs
%     fronts      n x n: column f lists the members of front f as 0-BASED candidate
%                 indices, in the order they joined the front (front 0 by index),
%                 then -1; columns after the last front are all -1
%     frontsizes  n x 1: the number of members of every front, then 0
%
%   Errors (raised as "frontrank: <text>")
%     Two Inputs are required.
%     Two outputs are returned (fronts, frontsizes).
%     First input must be a column array of integers.   (not a 1 x n double array)
%     Second input must be an array of doubles.         (or not n columns)
%     Out of memory.                                    (the n x n fronts and the
%                                                        domination tables need
%                                                        memory growing with n^2;
%                                                        see Memory)
%     Input too large: more than 2147483647 rows or columns.   (of objectives)
%
%   Memory
%     fronts and the domination tables take about 8.125 n^2 bytes for n
%     candidates (16 GiB: 45981 candidates). When that alone is more than the
%     process can use (the least of the physical memory, the memory limit of its
%     cgroup or container, and ulimit -v and -d), frontrank creates nothing and
%     raises "Out of memory." instead of being ended by the system; Octave and
%     your variables stay. Work that fits is never refused.
%
%   Example
%     [fronts, sizes] = frontrank(ones(1, 4), [1 2 2 3; 2 1 2 3])
%     % fronts(:, 1) = [0; 1; -1; -1], sizes = [2; 1; 1; 0]
%
%   See also AVGPART, REPPART.

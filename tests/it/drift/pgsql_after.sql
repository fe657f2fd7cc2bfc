-- What changed at the source since the first snapshot.
\c drift_shop
ALTER TABLE orders ALTER COLUMN qty TYPE bigint, ALTER COLUMN qty DROP NOT NULL,
  ALTER COLUMN price TYPE numeric(12,2), ALTER COLUMN ratio TYPE double precision;
ALTER TABLE orders ADD COLUMN channel text;
ALTER TABLE order_lines DROP CONSTRAINT order_lines_pkey, ADD PRIMARY KEY (order_id, line);
ALTER TABLE stock ALTER COLUMN amount TYPE integer;
DROP TABLE legacy;
ALTER TABLE notes DROP COLUMN extra;
CREATE TABLE refunds (id integer PRIMARY KEY, order_id integer NOT NULL, amount numeric(10,2));
ALTER TABLE events_1 ADD COLUMN source text;
ALTER TABLE events_2 ADD COLUMN source text;

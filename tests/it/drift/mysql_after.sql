-- What changed at the source since the first snapshot.
USE cddl_drift_shop;
-- Widened, made nullable, a default and a comment changed, a column added.
ALTER TABLE orders MODIFY qty BIGINT NULL, ADD COLUMN channel VARCHAR(10) AFTER qty,
  MODIFY price DECIMAL(12,2), MODIFY ratio DOUBLE,
  MODIFY status TINYINT DEFAULT 1 COMMENT 'order state';
-- A wider primary key.
ALTER TABLE order_lines DROP PRIMARY KEY, ADD PRIMARY KEY (order_id, line);
-- A narrower type.
ALTER TABLE stock MODIFY amount INT;
DROP TABLE legacy;
-- A column gone, one moved, the table comment changed.
ALTER TABLE notes DROP COLUMN extra, MODIFY tag INT AFTER id, COMMENT 'notes, "kept"';
CREATE TABLE refunds (id INT NOT NULL PRIMARY KEY, order_id INT NOT NULL, amount DECIMAL(10,2));

CREATE DATABASE cddl_drift_new;
CREATE TABLE cddl_drift_new.coupons (code VARCHAR(16) NOT NULL PRIMARY KEY, percent TINYINT);

-- Every shard gains the column: the merged table gains it.
USE cddl_drift_shard;
ALTER TABLE events_1 ADD COLUMN source VARCHAR(20);
ALTER TABLE events_2 ADD COLUMN source VARCHAR(20);

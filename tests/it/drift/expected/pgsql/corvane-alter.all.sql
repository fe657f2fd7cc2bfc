-- column `extra` of `drift_shop`.`public__notes` is gone at the source
-- ALTER TABLE `drift_shop`.`public__notes` DROP COLUMN `extra`;

-- `drift_shop`.`public__order_lines` is rebuilt: key changed: PRIMARY KEY(`order_id`) to PRIMARY KEY(`order_id`, `line`)
CREATE TABLE IF NOT EXISTS `drift_shop`.`public__order_lines__rebuild` (
  `order_id` INT NOT NULL  COMMENT "",
  `line` INT NOT NULL  COMMENT "",
  `sku` STRING NULL  COMMENT ""
) ENGINE=olap
PRIMARY KEY(`order_id`, `line`)
COMMENT ""
DISTRIBUTED BY HASH(`order_id`, `line`) BUCKETS 1
PROPERTIES (
  "replication_num" = "3"
);

INSERT INTO `drift_shop`.`public__order_lines__rebuild` (`order_id`, `line`, `sku`) SELECT `order_id`, `line`, `sku` FROM `drift_shop`.`public__order_lines`;

ALTER TABLE `drift_shop`.`public__order_lines` RENAME `public__order_lines__old`;

ALTER TABLE `drift_shop`.`public__order_lines__rebuild` RENAME `public__order_lines`;

-- DROP TABLE `drift_shop`.`public__order_lines__old`;

ALTER TABLE `drift_shop`.`public__orders` MODIFY COLUMN `qty` BIGINT NULL  COMMENT "";

ALTER TABLE `drift_shop`.`public__orders` MODIFY COLUMN `price` DECIMAL(12, 2) NULL  COMMENT "";

ALTER TABLE `drift_shop`.`public__orders` MODIFY COLUMN `ratio` DOUBLE NULL  COMMENT "";

ALTER TABLE `drift_shop`.`public__orders` ADD COLUMN `channel` STRING NULL  COMMENT "" AFTER `status`;

CREATE TABLE IF NOT EXISTS `drift_shop`.`public__refunds` (
  `id` INT NOT NULL  COMMENT "",
  `order_id` INT NOT NULL  COMMENT "",
  `amount` DECIMAL(10, 2) NULL  COMMENT ""
) ENGINE=olap
PRIMARY KEY(`id`)
COMMENT ""
DISTRIBUTED BY HASH(`id`) BUCKETS 1
PROPERTIES (
  "replication_num" = "3"
);

-- `drift_shop`.`public__stock` is rebuilt: column `amount` type changed: BIGINT to INT
CREATE TABLE IF NOT EXISTS `drift_shop`.`public__stock__rebuild` (
  `id` INT NOT NULL  COMMENT "",
  `amount` INT NULL  COMMENT ""
) ENGINE=olap
PRIMARY KEY(`id`)
COMMENT ""
DISTRIBUTED BY HASH(`id`) BUCKETS 1
PROPERTIES (
  "replication_num" = "3"
);

INSERT INTO `drift_shop`.`public__stock__rebuild` (`id`, `amount`) SELECT `id`, `amount` FROM `drift_shop`.`public__stock`;

ALTER TABLE `drift_shop`.`public__stock` RENAME `public__stock__old`;

ALTER TABLE `drift_shop`.`public__stock__rebuild` RENAME `public__stock`;

-- DROP TABLE `drift_shop`.`public__stock__old`;

-- table `drift_shop`.`public__legacy` is gone at the source
-- DROP TABLE IF EXISTS `drift_shop`.`public__legacy`;

ALTER TABLE `drift_shop`.`public__events__auto_shard` ADD COLUMN `source` STRING NULL  COMMENT "" AFTER `kind`;
